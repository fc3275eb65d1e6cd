/*
 * Implements the capture backend over V4L2 ioctls. Enumerate scans /dev for videoN nodes in
 * numeric order and keeps those that capture by streaming; Open wraps a node in TV4L2Device, which
 * lists its formats once at construction. Start requests memory-mapped buffers, queues them, turns
 * streaming on and starts a thread that polls the node and an eventfd; Stop writes the eventfd,
 * joins the thread and releases the buffers. The recursive mutex guards sink_, the buffers and the
 * thread across Start, Stop, SetFormat and State.
 */
#include "platform/v4l2_device.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/exceptions.h"

namespace lkp {

namespace {

// The number asked for; the driver may grant another, and the count it returns from VIDIOC_REQBUFS
// is what gets mapped.
constexpr int kBufferCount = 4;
constexpr int kConnectorTuner = 1;
constexpr int kConnectorComposite = 2;
constexpr int kConnectorSVideo = 3;
constexpr int kConnectorUsb = 11;

// Retries a call interrupted by a signal, so EINTR never reaches callers; any other failure
// returns -1 with errno set.
int Ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ioctl(fd, request, argument);
  } while (result == -1 && errno == EINTR);
  return result;
}

void Check(int result, const char* request) {
  if (result == -1) RaiseOSError(errno, request);
}

// The card field has a fixed size and need not end in a zero byte; strnlen stops at its end either
// way.
std::string CardName(const v4l2_capability& capability) {
  const auto* card = reinterpret_cast<const char*>(capability.card);
  return std::string(card, strnlen(card, sizeof capability.card));
}

bool CapturesByStreaming(const v4l2_capability& capability) {
  // When the driver reports per-node capabilities, those of this node count rather than the whole
  // device's, so a second node of the same camera without capture is skipped.
  const uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                         : capability.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// Sizes offered for a driver that gives ranges instead of a list.
constexpr std::pair<uint32_t, uint32_t> kCommonSizes[] = {{160, 120}, {320, 240},  {640, 480},
                                                          {800, 600}, {1280, 720}, {1920, 1080}};

std::string FixedText(const uint8_t* text, size_t size) {
  const auto* chars = reinterpret_cast<const char*>(text);
  return std::string(chars, strnlen(chars, size));
}

// Owns a descriptor and closes it on destruction; a negative value from a failed open is held but
// never closed.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

class TV4L2Device : public TCaptureDevice {
 public:
  explicit TV4L2Device(const std::string& path);
  ~TV4L2Device() override { Stop(); }

  int CapabilityCount() override { return static_cast<int>(formats_.size()); }
  TCaptureCapability Capability(int index) override;
  TCaptureCapability CurrentFormat() override;
  int32_t SetFormat(int index) override;
  std::vector<TVideoInput> VideoInputs() override;
  int CurrentInput() override;
  void SetInput(int index) override;
  std::vector<TCaptureControl> Controls() override;
  void SetControl(uint32_t id, int32_t value) override;
  void Start(TCaptureSink& sink) override;
  void Stop() override;
  TCaptureState State() override;

 private:
  struct TFormat {
    TCaptureCapability capability;
    uint32_t pixel_format;
  };
  struct TMappedBuffer {
    void* memory = MAP_FAILED;
    size_t length = 0;
  };

  void ListFormats();
  void StartStreaming(TCaptureSink& sink);
  void StopStreaming();
  void ReleaseBuffers();
  void Stream(TCaptureSink& sink, TCaptureFrame frame);

  TFileDescriptor fd_;
  // The eventfd whose write ends the streaming thread's poll; its counter is drained after each
  // stop.
  TFileDescriptor wake_;
  std::vector<TFormat> formats_;
  std::recursive_mutex mutex_;
  // Non-null exactly from a successful StartStreaming until StopStreaming; it is the sink the
  // thread delivers to.
  TCaptureSink* sink_ = nullptr;
  std::vector<TMappedBuffer> buffers_;
  std::thread thread_;
};

// Opened nonblocking so VIDIOC_DQBUF returns at once when no frame is ready; the waiting is done
// by poll in Stream. A throw here closes whichever descriptor was opened.
TV4L2Device::TV4L2Device(const std::string& path)
    : fd_(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)),
      wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_.Get() < 0) RaiseOSError(errno, path);
  if (wake_.Get() < 0) RaiseOSError(errno, "eventfd");
  ListFormats();
}

void TV4L2Device::ListFormats() {
  v4l2_fmtdesc description{};
  description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // Format indexes are asked in turn until the driver answers with an error past the last one.
  for (; Ioctl(fd_.Get(), VIDIOC_ENUM_FMT, &description) == 0; ++description.index) {
    const TCaptureSubtype subtype = V4L2SubtypeOf(description.pixelformat);
    auto add = [&](uint32_t width, uint32_t height) {
      formats_.push_back({{TCaptureMajorType::kVideo, subtype, static_cast<int>(width),
                           static_cast<int>(height), SubtypeBitCount(subtype)},
                          description.pixelformat});
    };
    v4l2_frmsizeenum size{};
    size.pixel_format = description.pixelformat;
    for (; Ioctl(fd_.Get(), VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        add(size.discrete.width, size.discrete.height);
        continue;
      }
      const v4l2_frmsize_stepwise& range = size.stepwise;
      // For a range, common sizes inside it are offered, then its maximum: a range from 160x120 to
      // 1280x720 gives 160x120, 320x240, 640x480, 800x600 and 1280x720, the last from the maximum
      // since the bound is strict.
      for (auto [width, height] : kCommonSizes) {
        if (width >= range.min_width && width < range.max_width && height >= range.min_height &&
            height < range.max_height) {
          add(width, height);
        }
      }
      add(range.max_width, range.max_height);
      // A range answer describes every size at index 0, so no further index is asked.
      break;
    }
  }
}

TCaptureCapability TV4L2Device::Capability(int index) {
  if (index < 0 || index >= CapabilityCount()) throw EListError("Capability index out of range");
  return formats_[index].capability;
}

TCaptureCapability TV4L2Device::CurrentFormat() {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  Check(Ioctl(fd_.Get(), VIDIOC_G_FMT, &format), "VIDIOC_G_FMT");
  const TCaptureSubtype subtype = V4L2SubtypeOf(format.fmt.pix.pixelformat);
  return {TCaptureMajorType::kVideo, subtype, static_cast<int>(format.fmt.pix.width),
          static_cast<int>(format.fmt.pix.height), SubtypeBitCount(subtype)};
}

int32_t TV4L2Device::SetFormat(int index) {
  // An out-of-range index returns EINVAL as a value rather than throwing as Capability does.
  if (index < 0 || index >= CapabilityCount()) return EINVAL;
  std::lock_guard lock(mutex_);
  // The sink is kept so that streaming restarts to it once the format is set, whatever S_FMT
  // answered.
  TCaptureSink* sink = sink_;
  // Drivers refuse a new format while their buffers are mapped.
  if (sink) StopStreaming();
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = formats_[index].capability.width;
  format.fmt.pix.height = formats_[index].capability.height;
  format.fmt.pix.pixelformat = formats_[index].pixel_format;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  // errno is taken right after the failed call, before StartStreaming could change it.
  const int32_t result = Ioctl(fd_.Get(), VIDIOC_S_FMT, &format) == 0 ? 0 : errno;
  if (sink) StartStreaming(*sink);
  return result;
}

std::vector<TVideoInput> TV4L2Device::VideoInputs() {
  std::vector<TVideoInput> inputs;
  bool has_tuner = false;
  v4l2_input input{};
  for (; Ioctl(fd_.Get(), VIDIOC_ENUMINPUT, &input) == 0; ++input.index) {
    const std::string name = FixedText(input.name, sizeof input.name);
    inputs.push_back({V4L2ConnectorTypeOf(input.type, name), name});
    has_tuner = has_tuner || input.type == V4L2_INPUT_TYPE_TUNER;
  }
  // A camera with its one sensor has nothing to choose: no crossbar.
  if (inputs.size() < 2 && !has_tuner) inputs.clear();
  return inputs;
}

int TV4L2Device::CurrentInput() {
  int index = 0;
  Check(Ioctl(fd_.Get(), VIDIOC_G_INPUT, &index), "VIDIOC_G_INPUT");
  return index;
}

void TV4L2Device::SetInput(int index) {
  Check(Ioctl(fd_.Get(), VIDIOC_S_INPUT, &index), "VIDIOC_S_INPUT");
}

std::vector<TCaptureControl> TV4L2Device::Controls() {
  std::vector<TCaptureControl> controls;
  v4l2_query_ext_ctrl query{};
  // V4L2_CTRL_FLAG_NEXT_CTRL with id 0 asks for the first control; each answer puts the found
  // control's id in query.id, and ORing the flag back in asks for the one after it.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (Ioctl(fd_.Get(), VIDIOC_QUERY_EXT_CTRL, &query) == 0) {
    const uint32_t id = query.id;
    query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    // Disabled and read-only controls are left out since they cannot be set.
    if (query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) continue;
    TCaptureControl control;
    control.id = id;
    control.name = std::string(query.name, strnlen(query.name, sizeof query.name));
    // The driver's 64-bit bounds and default are cut to 32 bits; the step is at least 1.
    control.minimum = static_cast<int32_t>(query.minimum);
    control.maximum = static_cast<int32_t>(query.maximum);
    control.step = static_cast<int32_t>(std::max<uint64_t>(query.step, 1));
    control.default_value = static_cast<int32_t>(query.default_value);
    switch (query.type) {
      case V4L2_CTRL_TYPE_INTEGER:
        control.kind = TCaptureControlKind::kInteger;
        break;
      case V4L2_CTRL_TYPE_BOOLEAN:
        control.kind = TCaptureControlKind::kBoolean;
        break;
      case V4L2_CTRL_TYPE_MENU:
      case V4L2_CTRL_TYPE_INTEGER_MENU:
        control.kind = TCaptureControlKind::kMenu;
        // One item per index from minimum to maximum; an index the driver refuses gets an empty
        // text so positions still match: minimum 0, maximum 2 with index 1 refused gives {"a", "",
        // "c"}.
        for (int64_t i = query.minimum; i <= query.maximum; ++i) {
          v4l2_querymenu item{};
          item.id = id;
          item.index = static_cast<uint32_t>(i);
          std::string text;
          if (Ioctl(fd_.Get(), VIDIOC_QUERYMENU, &item) == 0) {
            // Integer menus show their number as decimal text.
            text = query.type == V4L2_CTRL_TYPE_MENU ? FixedText(item.name, sizeof item.name)
                                                     : std::to_string(item.value);
          }
          control.menu_items.push_back(text);
        }
        break;
      default:
        // Other control types are left out; this continue goes to the next control of the while
        // loop.
        continue;
    }
    v4l2_control value{};
    value.id = id;
    // When reading the current value fails, control.value keeps whatever TCaptureControl starts
    // with.
    if (Ioctl(fd_.Get(), VIDIOC_G_CTRL, &value) == 0) control.value = value.value;
    controls.push_back(std::move(control));
  }
  return controls;
}

void TV4L2Device::SetControl(uint32_t id, int32_t value) {
  v4l2_control control{};
  control.id = id;
  control.value = value;
  Check(Ioctl(fd_.Get(), VIDIOC_S_CTRL, &control), "VIDIOC_S_CTRL");
}

void TV4L2Device::Start(TCaptureSink& sink) {
  std::lock_guard lock(mutex_);
  // Starting again replaces the earlier sink: its streaming is stopped fully first.
  if (sink_) StopStreaming();
  StartStreaming(sink);
}

void TV4L2Device::Stop() {
  std::lock_guard lock(mutex_);
  if (sink_) StopStreaming();
}

TCaptureState TV4L2Device::State() {
  std::lock_guard lock(mutex_);
  return sink_ ? TCaptureState::kRunning : TCaptureState::kStopped;
}

// Runs with mutex_ held and sink_ null; sink_ is set only after every step below succeeds.
void TV4L2Device::StartStreaming(TCaptureSink& sink) {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The format is read before buffers are requested, so the frame description matches what the
  // driver fills.
  Check(Ioctl(fd_.Get(), VIDIOC_G_FMT, &format), "VIDIOC_G_FMT");
  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  Check(Ioctl(fd_.Get(), VIDIOC_REQBUFS, &request), "VIDIOC_REQBUFS");
  try {
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      Check(Ioctl(fd_.Get(), VIDIOC_QUERYBUF, &buffer), "VIDIOC_QUERYBUF");
      TMappedBuffer mapped;
      mapped.length = buffer.length;
      mapped.memory = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.Get(),
                           buffer.m.offset);
      if (mapped.memory == MAP_FAILED) RaiseOSError(errno, "mmap");
      // The mapping is recorded before VIDIOC_QBUF so that a later failure still unmaps it in
      // ReleaseBuffers.
      buffers_.push_back(mapped);
      Check(Ioctl(fd_.Get(), VIDIOC_QBUF, &buffer), "VIDIOC_QBUF");
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Check(Ioctl(fd_.Get(), VIDIOC_STREAMON, &type), "VIDIOC_STREAMON");
  } catch (...) {
    ReleaseBuffers();
    throw;
  }
  const TCaptureSubtype subtype = V4L2SubtypeOf(format.fmt.pix.pixelformat);
  const TCaptureFrame frame{subtype,
                            static_cast<int>(format.fmt.pix.width),
                            static_cast<int>(format.fmt.pix.height),
                            static_cast<int>(format.fmt.pix.bytesperline),
                            {}};
  sink_ = &sink;
  // The lambda takes its own copy of frame, whose data Stream fills for each buffer.
  thread_ = std::thread([this, &sink, frame] { Stream(sink, frame); });
}

void TV4L2Device::StopStreaming() {
  const uint64_t one = 1;
  // The write wakes the thread's poll; the join that follows ensures no OnFrame reads a buffer
  // after it is unmapped.
  if (write(wake_.Get(), &one, sizeof one) < 0) RaiseOSError(errno, "eventfd");
  thread_.join();
  uint64_t count;
  // Drains the eventfd counter so the next stream's poll does not wake at once; the nonblocking
  // read fails once it is empty.
  while (read(wake_.Get(), &count, sizeof count) > 0) {
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The result is not checked; the buffers are released either way.
  Ioctl(fd_.Get(), VIDIOC_STREAMOFF, &type);
  ReleaseBuffers();
  sink_ = nullptr;
}

void TV4L2Device::ReleaseBuffers() {
  for (const TMappedBuffer& buffer : buffers_) munmap(buffer.memory, buffer.length);
  buffers_.clear();
  v4l2_requestbuffers request{};
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  // VIDIOC_REQBUFS with a count of 0 frees the driver's buffers.
  Ioctl(fd_.Get(), VIDIOC_REQBUFS, &request);
}

void TV4L2Device::Stream(TCaptureSink& sink, TCaptureFrame frame) {
  // Runs on its own thread without mutex_; the wake event is checked before the node, so a stop
  // wins even while a frame is pending.
  pollfd waits[2] = {{fd_.Get(), POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
  for (;;) {
    if (poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Any other poll failure ends the thread; sink_ stays set until Stop.
      return;
    }
    if (waits[1].revents) return;
    if (waits[0].revents & (POLLERR | POLLHUP)) return;  // unplugged
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // With O_NONBLOCK an empty queue fails here, and the loop waits again.
    if (Ioctl(fd_.Get(), VIDIOC_DQBUF, &buffer) != 0) continue;
    // A frame is delivered only when the index is one of ours, the sink wants it and the driver
    // flagged no error; its length is capped at the mapping's.
    if (buffer.index < buffers_.size() && sink.Wanted() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
      const TMappedBuffer& mapped = buffers_[buffer.index];
      frame.data = {static_cast<const uint8_t*>(mapped.memory),
                    std::min<size_t>(buffer.bytesused, mapped.length)};
      sink.OnFrame(frame);
    }
    // Every dequeued buffer goes back to the driver, delivered or not, so the queue never runs
    // dry.
    Ioctl(fd_.Get(), VIDIOC_QBUF, &buffer);
  }
}

}  // namespace

TCaptureSubtype V4L2SubtypeOf(uint32_t pixel_format) {
  switch (pixel_format) {
    case V4L2_PIX_FMT_YVU410:
      return TCaptureSubtype::kYVU9;
    case V4L2_PIX_FMT_YUV411P:
      return TCaptureSubtype::kY411;
    case V4L2_PIX_FMT_Y41P:
      return TCaptureSubtype::kY41P;
    case V4L2_PIX_FMT_YUYV:
      return TCaptureSubtype::kYUY2;
    case V4L2_PIX_FMT_YVYU:
      return TCaptureSubtype::kYVYU;
    case V4L2_PIX_FMT_UYVY:
      return TCaptureSubtype::kUYVY;
    case V4L2_PIX_FMT_BGR24:
      return TCaptureSubtype::kRGB24;
    // XBGR32 and BGR32 both map to kRGB32.
    case V4L2_PIX_FMT_XBGR32:
    case V4L2_PIX_FMT_BGR32:
      return TCaptureSubtype::kRGB32;
    case V4L2_PIX_FMT_ABGR32:
      return TCaptureSubtype::kARGB32;
    case V4L2_PIX_FMT_RGB565:
      return TCaptureSubtype::kRGB565;
    case V4L2_PIX_FMT_RGB555:
      return TCaptureSubtype::kRGB555;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      return TCaptureSubtype::kMJPG;
    default:
      return TCaptureSubtype::kOther;
  }
}

int V4L2ConnectorTypeOf(uint32_t input_type, const std::string& input_name) {
  if (input_type == V4L2_INPUT_TYPE_TUNER) return kConnectorTuner;
  // A lowercased copy lets "S-Video 1" and "svideo" both match; S-Video is tested before
  // composite.
  std::string lower = input_name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("s-video") != std::string::npos || lower.find("svideo") != std::string::npos)
    return kConnectorSVideo;
  if (lower.find("composite") != std::string::npos) return kConnectorComposite;
  return kConnectorUsb;
}

std::vector<TCaptureDeviceEntry> TV4L2Backend::Enumerate() {
  std::vector<std::pair<int, std::string>> nodes;
  std::error_code error;
  // With the error_code form a /dev that cannot be opened gives no entries instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("video")) continue;
    const std::string number = name.substr(5);
    // Only "video" followed by digits counts: "video10" is kept, "video" alone is skipped.
    if (number.empty() || !std::all_of(number.begin(), number.end(), ::isdigit)) continue;
    nodes.emplace_back(std::stoi(number), entry.path().string());
  }
  // Sorted by number, so video2 comes before video10, unlike name order.
  std::sort(nodes.begin(), nodes.end());
  std::vector<TCaptureDeviceEntry> devices;
  for (const auto& [number, path] : nodes) {
    // Nodes that cannot be opened or do not answer VIDIOC_QUERYCAP are skipped; each descriptor
    // closes at the end of its iteration.
    TFileDescriptor fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) continue;
    v4l2_capability capability{};
    if (Ioctl(fd.Get(), VIDIOC_QUERYCAP, &capability) != 0) continue;
    if (CapturesByStreaming(capability)) devices.push_back({CardName(capability), path});
  }
  return devices;
}

std::shared_ptr<TCaptureDevice> TV4L2Backend::Open(const std::string& moniker) {
  // The moniker is a node path as Enumerate gives it; a failed open throws from the constructor.
  return std::make_shared<TV4L2Device>(moniker);
}

}  // namespace lkp
