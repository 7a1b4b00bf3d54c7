// Which apartment a thread is in while a ComApartment lives and after it goes.
#include "platform/com_apartment.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/case_name.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>
#endif

namespace platform {
namespace {

// The thread's apartment as a second entry finds it.
enum class Apartment { kNone, kSingle, kMulti };

#ifdef _WIN32
// Asks COM by entering the single-threaded apartment and undoing that entry again:
// S_FALSE means already there, RPC_E_CHANGED_MODE in the multithreaded one, S_OK in none.
Apartment ApartmentOfThisThread() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(result)) CoUninitialize();
  if (result == S_FALSE) return Apartment::kSingle;
  return result == RPC_E_CHANGED_MODE ? Apartment::kMulti : Apartment::kNone;
}
#endif

// OLE's embedding needs a single-threaded apartment; POSIX has nothing to refuse.
#ifdef _WIN32
constexpr bool kEmbeddingInMulti = false;
#else
constexpr bool kEmbeddingInMulti = true;
#endif

struct ApartmentCase {
  std::string name;
  bool start_in_multi;        // the thread joins the multithreaded apartment first
  std::optional<ComUse> use;  // none: EnterComApartment
  bool usable;
  Apartment during;  // while a ComApartment lives
  Apartment after;
};

class ComApartmentTest : public ::testing::TestWithParam<ApartmentCase> {};

// Each case on a thread of its own, so no case inherits another's apartment.
void OnFreshThread(const std::function<void()>& body) {
  std::thread(body).join();
}

TEST_P(ComApartmentTest, EntersAndLeaves) {
  const ApartmentCase& c = GetParam();
  OnFreshThread([&] {
#ifdef _WIN32
    if (c.start_in_multi) {
      ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    }
#endif
    if (c.use) {
      {
        const ComApartment apartment(*c.use);
        EXPECT_EQ(apartment.Usable(), c.usable) << apartment.Reason().message();
        EXPECT_EQ(!apartment.Reason(), c.usable);
#ifdef _WIN32
        EXPECT_EQ(ApartmentOfThisThread(), c.during);
#endif
      }
    } else {
      std::error_code reason;
      EXPECT_EQ(EnterComApartment(&reason), c.usable) << reason.message();
    }
#ifdef _WIN32
    EXPECT_EQ(ApartmentOfThisThread(), c.after);
    // Balances this thread's entries that the case left standing.
    if (c.after != Apartment::kNone) CoUninitialize();
#endif
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComApartmentTest,
    ::testing::Values(ApartmentCase{"ObjectsForAScope", false, ComUse::kObjects, true,
                                    Apartment::kSingle, Apartment::kNone},
                      ApartmentCase{"EmbeddingForAScope", false, ComUse::kEmbedding, true,
                                    Apartment::kSingle, Apartment::kNone},
                      ApartmentCase{"ThreadInMultiStaysThere", true, ComUse::kObjects, true,
                                    Apartment::kMulti, Apartment::kMulti},
                      ApartmentCase{"EmbeddingRefusedInMulti", true, ComUse::kEmbedding,
                                    kEmbeddingInMulti, Apartment::kMulti, Apartment::kMulti},
                      ApartmentCase{"EnteredForGood", false, std::nullopt, true, Apartment::kSingle,
                                    Apartment::kSingle},
                      ApartmentCase{"EnteredForGoodInMulti", true, std::nullopt, true,
                                    Apartment::kMulti, Apartment::kMulti}),
    test_support::CaseName());

}  // namespace
}  // namespace platform
