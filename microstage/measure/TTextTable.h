#pragma once
// The record tables belong to the project model; this name stays for the
// grids, files and features that include it from here.
#include "microstage/model/TTextTable.h"
