#pragma once
// The failures of the TCP connection layer, each with its fixed text.

#include "platform/exceptions.h"
#include "platform/sockets.h"

namespace lkp {

LKP_DECLARE_EXCEPTION(EKvException, Exception)
LKP_DECLARE_EXCEPTION(EKvConnClosedGracefully, EKvException)
LKP_DECLARE_EXCEPTION(EKvAlreadyConnected, EKvException)
LKP_DECLARE_EXCEPTION(EKvNotEnoughDataInBuffer, EKvException)
LKP_DECLARE_EXCEPTION(EKvMaxLineLengthExceeded, EKvException)
LKP_DECLARE_EXCEPTION(EKvReadCancelled, EKvException)
LKP_DECLARE_EXCEPTION(EKvInterceptError, EKvException)

}  // namespace lkp
