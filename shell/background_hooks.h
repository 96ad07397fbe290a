// The background hooks (tick, disk and keyboard) that the shell arranges around the prompt
// and the programs it runs, and the clock update of its idle wait.
#pragma once
#include "background/clock.h"
#include "background/hooks.h"
#include "background/tones.h"
