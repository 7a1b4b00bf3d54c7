// ComApartment and EnterComApartment where there is no COM.
#include "platform/com_apartment.h"

namespace platform {

ComApartment::ComApartment(ComUse use) : use_(use) {}

ComApartment::~ComApartment() = default;

bool EnterComApartment(std::error_code*) {
  return true;
}

}  // namespace platform
