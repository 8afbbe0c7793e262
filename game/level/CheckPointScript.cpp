#include "game/level/CheckPointScript.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "game/level/PlayArea.h"
#include "game/startup/BGSound.h"

namespace flycar {

namespace {
// Every checkpoint in memory, in creation order.
std::vector<const CheckPointScript*>& Live() {
  static std::vector<const CheckPointScript*> live;
  return live;
}

// Where a node is in the world's tree: its index among its siblings, from the root down.
std::vector<std::size_t> PlaceInTree(const Node& node, const World& world) {
  std::vector<std::size_t> place;
  for (const Node* n = &node; n; n = n->parent()) {
    const auto& siblings = n->parent() ? n->parent()->children() : world.roots();
    const auto at = std::find_if(siblings.begin(), siblings.end(), [n](const auto& s) { return s.get() == n; });
    place.push_back(static_cast<std::size_t>(at - siblings.begin()));
  }
  std::reverse(place.begin(), place.end());
  return place;
}
}  // namespace

CheckPointScript::CheckPointScript() { Live().push_back(this); }
CheckPointScript::~CheckPointScript() { std::erase(Live(), this); }

std::vector<Node*> CheckPointScript::NodesInWalkOrder(const World& world) {
  std::vector<std::pair<std::vector<std::size_t>, Node*>> found;
  for (const CheckPointScript* c : Live())
    if (&c->node().world() == &world) found.emplace_back(PlaceInTree(c->node(), world), &c->node());
  // The walk takes a node before its subtree, and of two siblings the later first.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.first;
    const auto& pb = b.first;
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
      if (pa[i] != pb[i]) return pa[i] > pb[i];
    return pa.size() < pb.size();
  });
  std::vector<Node*> nodes;
  for (const auto& f : found)
    if (nodes.empty() || nodes.back() != f.second) nodes.push_back(f.second);
  return nodes;
}

void CheckPointScript::Start() {
  PA = world().FindComponent<PlayArea>();
  forSound = world().Find("ForSound");
  if (!PA) Log::Warning("CheckPointScript: checkpoint '{}' found no level controller; passes pay nothing", node().name());
}

void CheckPointScript::OnTriggerEnter(Collider& other) {
  if (!other.node().CompareTag("Player")) return;
  // The checkpoint chime belongs to the background audio on "ForSound"; without it the pass is silent.
  if (forSound)
    if (auto* bg = forSound->GetComponent<BGSound>()) bg->CheckPoinPlay();
  if (PA) PA->UpdateScore();
  Schedule("ReSpawn", kRespawnDelay, [this] { ReSpawn(); });
  if (CP) CP->SetActive(false);
}

void CheckPointScript::ReSpawn() {
  if (marker) marker->SetActive(true);
  if (CP) CP->SetActive(true);
}

}  // namespace flycar
