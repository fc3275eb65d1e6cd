#pragma once
// The exception family the whole system raises: a base class carrying the message text and the
// E-named kinds that callers catch by type.

#include <exception>
#include <string>

namespace lkp {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define LKP_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  };

// A stream's or a file's failure; `ErrorCode` is the errno value when the system refused, else 0.
class EStreamError : public Exception {
 public:
  explicit EStreamError(std::string message, int error_code = 0)
      : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

LKP_DECLARE_EXCEPTION(EReadError, EStreamError)
LKP_DECLARE_EXCEPTION(EWriteError, EStreamError)
LKP_DECLARE_EXCEPTION(EFOpenError, EStreamError)
LKP_DECLARE_EXCEPTION(EFCreateError, EStreamError)
LKP_DECLARE_EXCEPTION(EConvertError, Exception)
LKP_DECLARE_EXCEPTION(EListError, Exception)
LKP_DECLARE_EXCEPTION(EOutOfMemory, Exception)
LKP_DECLARE_EXCEPTION(EAbort, Exception)
LKP_DECLARE_EXCEPTION(EInvalidCast, Exception)
LKP_DECLARE_EXCEPTION(EInvalidGraphic, Exception)
LKP_DECLARE_EXCEPTION(EJPEG, EInvalidGraphic)

// An operating-system failure; `ErrorCode` is the errno value.
class EOSError : public Exception {
 public:
  EOSError(std::string message, int error_code)
      : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// The system's text for errno `error_code`, one line.
std::string SysErrorMessage(int error_code);
// Raises EOSError for errno `error_code` with the system's text, optionally prefixed.
[[noreturn]] void RaiseOSError(int error_code, const std::string& context = {});

}  // namespace lkp
