#pragma once

// The small local helpers, one header per concept.
#include "foundation/datafiles.h"
#include "foundation/datetimeparse.h"
#include "foundation/filesize.h"
#include "foundation/imageconvert.h"
