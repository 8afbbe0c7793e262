#pragma once
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace flycar {

// A named clip: key-framed local placements of nodes below the animated node (or of the node
// itself), including interface rectangles (their local position is their anchored position).
struct AnimationClip {
  // What a track drives.
  enum class Property { LocalPosition, LocalEuler, LocalScale, SizeDelta };
  struct Key {
    float time;       // seconds from the clip's start
    glm::vec3 value;  // position, Euler angles (degrees) or scale; SizeDelta uses x and y
  };
  struct Track {
    std::string path;  // child names joined by '/', relative to the animated node; "" = itself
    Property property = Property::LocalPosition;
    std::vector<Key> keys;  // in time order; values between keys are interpolated linearly
  };

  std::string name;
  std::vector<Track> tracks;
  float speed = 1.0f;  // playback speed: 1 forward, -1 backward (starts from the end)
  bool loop = false;   // wraps around instead of holding the last (or first) key

  // The last key time of any track.
  float Length() const;
  // Adds a track and returns it for its keys.
  Track& AddTrack(std::string path, Property property, std::vector<Key> keys = {}) {
    tracks.push_back(Track{std::move(path), property, std::move(keys)});
    return tracks.back();
  }
};

}  // namespace flycar
