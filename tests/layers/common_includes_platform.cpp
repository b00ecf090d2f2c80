// Built as if it were part of `common`, which may use the seam: must compile.
#include "platform/Platform.h"
