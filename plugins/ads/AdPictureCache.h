#pragma once
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace flycar {

class Texture;

// The ad pictures decoded so far, within a budget of decoded bytes (width × height × 4 of each
// picture). When a new picture needs room, the least recently used pictures that are not in use
// go first; a picture is in use while anything besides the cache holds it (an overlay's Image, a
// loaded ad). A picture that cannot fit beside those in use is not kept, so the budget is never
// exceeded.
class AdPictureCache {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{64} << 20;

  explicit AdPictureCache(std::size_t budgetBytes = kDefaultBudget) : budget_(budgetBytes) {}

  // The picture kept under `key`, marked as just used; null when there is none.
  std::shared_ptr<const Texture> Find(const std::string& key);
  // Whether a picture is kept under `key` (not marked as used).
  bool Contains(const std::string& key) const;
  // Keeps a picture under `key` (replacing one of that key), making room first. False, and the
  // picture is not kept, when the pictures in use leave no room for it.
  bool Insert(const std::string& key, std::shared_ptr<const Texture> picture);

  // Decoded bytes of a picture.
  static std::size_t BytesOf(const Texture& picture);

  std::size_t bytes() const { return bytes_; }
  std::size_t budget() const { return budget_; }
  // Keys from the most to the least recently used.
  std::vector<std::string> Keys() const;

 private:
  struct Entry {
    std::string key;
    std::shared_ptr<const Texture> picture;
    std::size_t bytes = 0;
  };
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace flycar
