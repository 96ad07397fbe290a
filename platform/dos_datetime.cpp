// DOS date and time (functions 2Ah to 2Dh): the host's wall clock plus an offset of the
// layer's own. Setting the date or time moves the offset; the host clock is never touched.
#include "platform/dos_kernel.h"
#include "platform/interrupts.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerDay = 86'400 * kNsPerSecond;
constexpr int kFirstYear = 1980, kLastYear = 2099;

struct Civil {
  int year, month, day;
};

// Days since 1970-01-01 to a calendar date and back (proleptic Gregorian).
Civil FromDays(int64_t z) {
  // Counts from 0000-03-01 instead. With years starting in March the leap day is the last day of
  // its year, and month lengths follow one formula. Day 0 becomes 719468, which gives era 4, year
  // 1969, day 306 of that year, and so 1970-01-01.
  z += 719468;
  // An era is 400 years, 146097 days. The adjustment makes the division round down for negative
  // days too.
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int mth = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  return {static_cast<int>(y + (mth <= 2)), mth, d};
}

int64_t ToDays(int y, int mth, int d) {
  // The inverse of FromDays, with the same March-based year: January and February count towards
  // the year before.
  y -= mth <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (mth + (mth > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int mth) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mth == 2 && LeapYear(y) ? 29 : kDays[mth - 1];
}

int64_t DosNowNs(Machine& m) { return m.host().LocalWallNs() + m.dos().TimeOffsetNs(); }

// Rounds down where "/" rounds towards zero: one nanosecond before 1970 is day -1, not day 0. This
// keeps the time of day from going negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void GetDate(Machine& m, Regs& r) {  // 2Ah
  int64_t days = FloorDiv(DosNowNs(m), kNsPerDay);
  Civil c = FromDays(days);
  r.cx = static_cast<uint16_t>(c.year);
  r.set_dh(static_cast<uint8_t>(c.month));
  r.set_dl(static_cast<uint8_t>(c.day));
  r.set_al(static_cast<uint8_t>(((days % 7) + 7 + 4) % 7));  // 1970-01-01 was a Thursday
}

void SetDate(Machine& m, Regs& r) {  // 2Bh
  int y = r.cx, mth = r.dh(), d = r.dl();
  // The month is checked before DaysInMonth runs, because that function indexes its table with it.
  if (y < kFirstYear || y > kLastYear || mth < 1 || mth > 12 || d < 1 || d > DaysInMonth(y, mth)) {
    r.set_al(0xFF);
    return;
  }
  int64_t now = DosNowNs(m);
  int64_t time_of_day = now - FloorDiv(now, kNsPerDay) * kNsPerDay;
  // Only the date moves; the time of day is carried over. The offset then changes by the distance
  // from `now`, so the clock keeps running from there.
  int64_t wanted = ToDays(y, mth, d) * kNsPerDay + time_of_day;
  m.dos().SetTimeOffsetNs(m.dos().TimeOffsetNs() + (wanted - now));
  r.set_al(0);
}

void GetTime(Machine& m, Regs& r) {  // 2Ch
  int64_t now = DosNowNs(m);
  int64_t t = now - FloorDiv(now, kNsPerDay) * kNsPerDay;
  // Hundredths since midnight: 13:05:09.50 is 4710950, and the divisions below split it into 13,
  // 5, 9 and 50.
  int64_t centis = t / (kNsPerSecond / 100);
  r.set_ch(static_cast<uint8_t>(centis / 360000));
  r.set_cl(static_cast<uint8_t>(centis / 6000 % 60));
  r.set_dh(static_cast<uint8_t>(centis / 100 % 60));
  r.set_dl(static_cast<uint8_t>(centis % 100));
}

void SetTime(Machine& m, Regs& r) {  // 2Dh
  int h = r.ch(), mi = r.cl(), s = r.dh(), cs = r.dl();
  if (h > 23 || mi > 59 || s > 59 || cs > 99) {
    r.set_al(0xFF);
    return;
  }
  int64_t now = DosNowNs(m);
  int64_t midnight = FloorDiv(now, kNsPerDay) * kNsPerDay;
  // Keeps the date and replaces the time of day. The sum in hundredths is at most 8639999, which
  // fits an int, and the multiplication is done in 64 bits.
  int64_t wanted = midnight + ((h * 3600 + mi * 60 + s) * 100 + cs) * (kNsPerSecond / 100);
  m.dos().SetTimeOffsetNs(m.dos().TimeOffsetNs() + (wanted - now));
  r.set_al(0);
}

}  // namespace

void InstallDosDateTime(DosKernel& dos) {
  dos.Register(dos_fn::kGetDate, GetDate);
  dos.Register(dos_fn::kSetDate, SetDate);
  dos.Register(dos_fn::kGetTime, GetTime);
  dos.Register(dos_fn::kSetTime, SetTime);
}

}  // namespace qel
