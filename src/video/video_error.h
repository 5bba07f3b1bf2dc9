// The error the video model, its recording and its encoder raise.
#pragma once

#include "base/exception.h"

namespace pxh {

PXH_DECLARE_EXCEPTION(EVideo, EPixhoard);

} // namespace pxh
