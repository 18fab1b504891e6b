// Chooses the form of the row pair for this processor.
#include "kernel/kernel.h"

RowPairProc SelectRowPair() {
    return RowPairPlain;
}
