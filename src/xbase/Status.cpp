#include "xbase/Status.h"
