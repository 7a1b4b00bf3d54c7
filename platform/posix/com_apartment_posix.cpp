// EnterComApartment where there is no COM.
#include "platform/com_apartment.h"

namespace platform {

bool EnterComApartment(std::error_code*) {
  return true;
}

}  // namespace platform
