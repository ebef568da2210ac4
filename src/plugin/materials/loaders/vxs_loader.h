#pragma once
// The material library loader: hands out library material ids (10000 and
// up) to the materials found in imported engine scene files. Only the id
// counter and its reset are here so far; the material sets come with the
// proxy import.
namespace Vorlux {

class VxsMaterialLoader {
 public:
  static constexpr int kFirstSlot = 10000;

  VxsMaterialLoader();
  ~VxsMaterialLoader();
  VxsMaterialLoader(const VxsMaterialLoader&) = delete;
  VxsMaterialLoader& operator=(const VxsMaterialLoader&) = delete;

  // Drops the UI materials of the ids handed out and starts again at 10000.
  // The registry has already forgotten the materials themselves.
  void Clear();

  int GetNextSlot() const { return next_slot_; }

 private:
  int next_slot_ = kFirstSlot;
};

}  // namespace Vorlux
