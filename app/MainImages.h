#pragma once

#include "ImageList.h"

// The pictures of the scripts grid's image columns, drawn by the program itself.

// Run mark: 0 not marked (an empty box), 1 marked (a ticked box), 2 running, 3 done,
// 4 stopped.
const TImageList &StatusTaskImages();
// Applied flag: 0 nothing, 1 a green tick.
const TImageList &AppliedImages();
// Error flag: 0 nothing, 1 a red cross.
const TImageList &ErrorImages();
