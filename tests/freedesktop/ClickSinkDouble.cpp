// The library around the side, as far as the side meets it: the click sink and the application
// id. Linked only while the side is tested on its own.
#include "Desktop.h"
#include "TestBus.h"

namespace vexal::notifications {
extern const char kApplicationId[];
const char kApplicationId[] = "Microsoft.SampleCppWinRtApp";
}  // namespace vexal::notifications

namespace vexal::desktop {

void DeliverClick(DesktopNotificationActivatedEventArgsCompat args) { fdtest::clicks::Record(args); }

}  // namespace vexal::desktop
