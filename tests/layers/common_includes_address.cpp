// Built as if it were part of `common`, which may not use the address book: must not compile.
#include "address/AddressStore.h"
