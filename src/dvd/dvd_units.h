// The DVD layer fed from the units layer's video framer: its pictures and sequence end codes
// (UnitsCallbacks::picture and ::sequence_end) as dvd_picture, dvd_picture_end and
// dvd_sequence_end calls. Only the video stream 0xE0 counts.
#pragma once

#include "dvd/dvd.h"
#include "units/units.h"

void dvd_units_picture(DvdState& st, const UnitsPicture& picture);
void dvd_units_sequence_end(DvdState& st, const StreamKey& key, uint64_t pack, uint64_t offset);
