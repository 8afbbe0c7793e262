/*
 * Keeps decoded pictures in a list ordered by last use and evicts from its back. Find moves a hit
 * to the front, Insert makes room and adds at the front, and bytes_ follows the sum of the
 * entries' sizes.
 */
#include "plugins/ads/AdPictureCache.h"

#include <algorithm>

#include "engine/render/Texture.h"

namespace flycar {

std::size_t AdPictureCache::BytesOf(const Texture& picture) {
  return static_cast<std::size_t>(picture.width()) * static_cast<std::size_t>(picture.height()) * 4;
}

std::shared_ptr<const Texture> AdPictureCache::Find(const std::string& key) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, it);
  return entries_.front().picture;
}

bool AdPictureCache::Contains(const std::string& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

bool AdPictureCache::Insert(const std::string& key, std::shared_ptr<const Texture> picture) {
  if (!picture) return false;
  auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
  if (same != entries_.end()) {
    // The old picture of this key goes first, so it is gone even when the new one is then refused.
    bytes_ -= same->bytes;
    entries_.erase(same);
  }
  const std::size_t size = BytesOf(*picture);
  // Room that pictures in use keep: they stay whatever comes.
  std::size_t pinned = 0;
  for (const Entry& e : entries_)
    if (e.picture.use_count() > 1) pinned += e.bytes;
  // The order of the tests matters: once size is known to be within budget_, the unsigned
  // subtraction cannot wrap round.
  if (size > budget_ || pinned > budget_ - size) return false;
  // Least recently used first, skipping pictures in use.
  auto it = entries_.end();
  while (bytes_ + size > budget_ && it != entries_.begin()) {
    --it;
    if (it->picture.use_count() > 1) continue;
    bytes_ -= it->bytes;
    // erase returns the entry after the removed one, so the next --it lands on the one before it.
    it = entries_.erase(it);
  }
  entries_.push_front(Entry{key, std::move(picture), size});
  bytes_ += size;
  return true;
}

std::vector<std::string> AdPictureCache::Keys() const {
  std::vector<std::string> keys;
  for (const Entry& e : entries_) keys.push_back(e.key);
  return keys;
}

}  // namespace flycar
