#pragma once
// The layer container lives on the processing floor, whose undo stores layers;
// this name stays for the readers and writers that include it from here.
#include "imaging/processing/ixview.h"
