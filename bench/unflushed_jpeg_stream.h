#pragma once
// The recording format on a file without the flush after each frame, for writing large test
// recordings quickly.

#include <memory>
#include <string>

#include "platform/streams.h"
#include "surveillance/vs_jpeg_stream.h"

class UnflushedJpegStream : public lkp::TCustomJpegStream {
 public:
  explicit UnflushedJpegStream(std::string file_name) : file_name_(std::move(file_name)) {
    Start(kModeWrite);
  }

 protected:
  std::unique_ptr<lkp::TStream> CreateStream() override {
    return std::make_unique<lkp::TFileStream>(file_name_, lkp::fmCreate);
  }

 private:
  std::string file_name_;
};
