// Platform types that cross the library's boundary, Windows side: the projection's own types.
#pragma once

#include <winrt/Windows.Foundation.Collections.h>

namespace vexal {

// A platform call failed; code() gives the HRESULT. Running out of memory is std::bad_alloc.
using HresultError = winrt::hresult_error;
using StringMap = winrt::Windows::Foundation::Collections::StringMap;

}  // namespace vexal
