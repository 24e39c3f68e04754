// Inside the catalogue only: the store's statuses as the collection's,
// with the cause that the errno of the failing call names.
#ifndef PELUMO_CATALOGUE_STORE_STATUS_H
#define PELUMO_CATALOGUE_STORE_STATUS_H

#include <cstdint>

#include "catalogue/collection.h"

namespace collection {

// A store call's status: Ok, or Failed with its cause. The errno that the
// failing call left is read at once and cleared for the next call; a
// damaged chain fails with VEK_EIO and no errno of its own (Damaged). A
// record or group that is not there (VEK_EEND, VEK_ENOTFOUND) fails with no
// cause.
Status from_store(int32_t rc);

// Why vek_open or vek_create failed (`rc`), from the errno it left, which
// the caller cleared before the call: a file that opened but is no store,
// or whose header is cut short, left none.
Cause open_cause(int32_t rc);

}  // namespace collection

#endif
