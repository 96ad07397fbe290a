// The delay tables for a calibration of 40, the figure the scripted machine gives.
#include <gtest/gtest.h>

#include "viewer/delay_tables.h"

namespace qel {
namespace {

TEST(DelayTables, ForACalibrationOf40) {
  DelayTables t = DelayTablesFor(40);
  const DelayTable& page = t.PageDelayTable;
  const DelayTable& scroll = t.ScrollDelayTable;
  struct Entry {
    const DelayTable& table;
    int rate;
    uint16_t count;
  };
  const Entry entries[] = {
      {page, 0, 7552},    {page, 1, 7088},    {page, 2, 6656},   {page, 60, 272},
      {page, 61, 256},    {page, 62, 240},    {page, 63, 1},     {page, -1, 8016},
      {page, -36, 65535}, {scroll, 0, 472},   {scroll, -1, 488}, {scroll, 15, 1},
      {scroll, -87, 65535},
  };
  for (const Entry& e : entries) EXPECT_EQ(e.table.At(e.rate), e.count) << "rate " << e.rate;
  EXPECT_EQ(page.highest, 63);
  EXPECT_EQ(page.lowest, -36);
  EXPECT_EQ(scroll.highest, 15);
  EXPECT_EQ(scroll.lowest, -87);
}

TEST(DelayTables, BasesWrapIn16Bits) {
  // 4200 x 16 = 67200, which wraps to 1664 (0680h); cleared to 0600h, less 4200, wraps again.
  DelayTables t = DelayTablesFor(4200);
  EXPECT_EQ(t.ScrollDelayTable.At(0), static_cast<uint16_t>(0x0600 - 4200));
  EXPECT_EQ(t.PageDelayTable.At(0), static_cast<uint16_t>((0x0600 - 4200) * 16));
}

}  // namespace
}  // namespace qel
