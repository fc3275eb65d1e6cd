#pragma once
// Language modules that give texts by group and number: the base one answers no group of its
// own; the update module answers group 4 with the update and installer messages.

#include <cstdint>
#include <string>

namespace lkp {

class Tdm_base_lang {
 public:
  virtual ~Tdm_base_lang() = default;

  // Language number 1 is Czech, every other number English.
  virtual void SetLanguage(uint16_t language) { language_ = language; }
  uint16_t Language() const { return language_; }
  bool IsCzech() const { return language_ == 1; }

  // Group 3 is the base's own and leaves `text` as it was; other groups give "".
  virtual void GetText(int group, int number, std::string& text) const;
  // Raises an exception whose message is the text of (group, number).
  [[noreturn]] void RaiseText(int group, int number) const;

 private:
  uint16_t language_ = 0;
};

class Tdm_update_lang : public Tdm_base_lang {
 public:
  static constexpr int kUpdateGroup = 4;
  static constexpr int kTextCount = 17;

  // Group 4: update texts 1..17; anything else "".
  void GetText(int group, int number, std::string& text) const override;
};

}  // namespace lkp
