// EnterComApartment where there is no COM.
#include "platform/com_apartment.h"

namespace platform {

bool EnterComApartment() {
  return true;
}

}  // namespace platform
