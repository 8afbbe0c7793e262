/*
 * Pins down when components get their hooks and when nodes, scenes and templates appear or vanish.
 * Recorder components write each hook as "id.hook" into the fixture's journal, and the tests
 * compare that journal after stepping the world with Frames or Seconds. Changes made between
 * frames, such as Destroy or Scenes::Load, take effect only during later frames, so the checks are
 * placed on both sides of a step.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "engine/Scenes.h"
#include "engine/Templates.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

// Records every lifecycle hook it receives into a shared journal.
class Recorder : public Component {
 public:
  Recorder(std::vector<std::string>& journal, std::string id) : journal_(journal), id_(std::move(id)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  int value = 0;

 private:
  void Note(const char* hook) { journal_.push_back(id_ + "." + hook); }
  std::vector<std::string>& journal_;
  std::string id_;
};

// The journal outlives the world, which still calls OnDisable and OnDestroy as it goes.
struct Journal {
  std::vector<std::string> j;
};
// Base order matters: Journal comes first, so it is built before the world and destroyed after it.
// Swapped, the recorders' last hooks would write into a vector that is already gone.
class Lifecycle : public Journal, public test::WorldTest {};

TEST_F(Lifecycle, HooksRunInFrameOrderAndStartPrecedesFirstUpdate) {
  Node& n = world->CreateNode("n");
  n.AddComponent<Recorder>(j, "a");
  // On an active node, Awake and OnEnable run inside AddComponent, before any frame; Start waits
  // for the first frame.
  EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  j.clear();
  Frames(1);
  EXPECT_EQ(j, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  j.clear();
  Frames(1);
  EXPECT_EQ(j, (std::vector<std::string>{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(Lifecycle, ComponentOnInactiveNodeWaitsForFirstActivation) {
  Node& parent = world->CreateNode("parent");
  parent.SetActive(false);
  Node& child = parent.CreateChild("child");
  // The child itself is active; an inactive parent is enough to hold back even Awake.
  child.AddComponent<Recorder>(j, "c");
  Frames(3);
  EXPECT_TRUE(j.empty());
  parent.SetActive(true);
  // No frame has run since the activation: SetActive calls the hooks itself, down through the
  // children.
  EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  Frames(1);
  // The journal was not cleared, so entries 0 and 1 are Awake and OnEnable and the frame's first
  // hook is entry 2.
  EXPECT_EQ(j[2], "c.Start");
  j.clear();
  parent.SetActive(false);
  parent.SetActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"c.OnDisable", "c.OnEnable"}));  // Awake and Start only once
  Frames(1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "c.Start"), 0);
}

TEST_F(Lifecycle, DisabledComponentGetsNoTicks) {
  Node& n = world->CreateNode("n");
  auto& r = n.AddComponent<Recorder>(j, "a");
  r.SetEnabled(false);
  j.clear();
  Frames(2);
  EXPECT_TRUE(j.empty());
  r.SetEnabled(true);
  Frames(1);
  // Disabled before its first frame, the component still had its Start to come; Awake already ran
  // in AddComponent and is not repeated.
  EXPECT_EQ(j, (std::vector<std::string>{"a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(Lifecycle, BuildDefersAwakeUntilFieldsAreSet) {
  int seenInAwake = -1;
  struct Reader : Component {
    int* seen;
    int value = 0;
    explicit Reader(int* s) : seen(s) {}
    void Awake() override { *seen = value; }
  };
  world->Build([&] {
    Node& n = world->CreateNode("n");
    auto& r = n.AddComponent<Reader>(&seenInAwake);
    r.value = 42;
  });
  // 42 shows that Awake ran after the lambda had set the field. It would be 0 had Awake run inside
  // AddComponent, and -1 had it not run at all.
  EXPECT_EQ(seenInAwake, 42);
}

TEST_F(Lifecycle, DestroyIsDeferredToTheEndOfTheFrameAndNullsRefs) {
  Node& n = world->CreateNode("n");
  auto& r = n.AddComponent<Recorder>(j, "a");
  Ref<Node> nodeRef(n);
  Ref<Recorder> compRef(r);
  Frames(1);
  world->Destroy(n);
  EXPECT_TRUE(nodeRef);  // nothing is freed in the middle of a frame
  Frames(1);
  EXPECT_FALSE(nodeRef);
  EXPECT_FALSE(compRef);
  EXPECT_EQ(j.back(), "a.OnDestroy");
  // OnDisable comes directly before OnDestroy, also when a whole node is destroyed.
  EXPECT_EQ(j[j.size() - 2], "a.OnDisable");
}

TEST_F(Lifecycle, DestroyWithDelayWaitsInGameTime) {
  Node& n = world->CreateNode("n");
  Ref<Node> ref(n);
  // Due after 1.0 s of game time: 0.9 s pass, the 120 frames at scale 0 add nothing, and the last
  // 0.2 s bring the total to 1.1 s.
  world->Destroy(n, 1.0);
  Seconds(0.9);
  EXPECT_TRUE(ref);
  Time::scale = 0.0f;
  Frames(120);
  EXPECT_TRUE(ref);  // game time stands still
  Time::scale = 1.0f;
  Seconds(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(Lifecycle, DereferencingNullRefFailsLoudly) {
  Ref<Node> empty;
  // The death test runs the statement in a child process, so the abort does not end the test run.
  EXPECT_DEATH((void)empty->name(), "dereferenced a null Ref");
}

TEST_F(Lifecycle, LookupsSkipInactiveNodesAndFollowCreationOrder) {
  Node& a = world->CreateNode("car");
  a.SetTag("Player");
  Node& b = world->CreateNode("car");
  b.SetTag("Player");
  a.AddComponent<Recorder>(j, "a");
  b.AddComponent<Recorder>(j, "b");
  EXPECT_EQ(world->Find("car"), &a);
  EXPECT_EQ(world->FindWithTag("Player"), &a);
  a.SetActive(false);
  EXPECT_EQ(world->Find("car"), &b);
  EXPECT_EQ(world->FindWithTag("Player"), &b);
  EXPECT_EQ(&world->FindComponent<Recorder>()->node(), &b);
  b.SetActive(false);
  EXPECT_EQ(world->Find("car"), nullptr);
  EXPECT_EQ(world->FindComponent<Recorder>(), nullptr);
  EXPECT_EQ(world->Find("nothing"), nullptr);
}

TEST_F(Lifecycle, GetComponentInChildrenIsSelfFirstDepthFirstActiveOnly) {
  Node& root = world->CreateNode("root");
  Node& c1 = root.CreateChild("c1");
  Node& c1a = c1.CreateChild("c1a");
  Node& c2 = root.CreateChild("c2");
  auto& deep = c1a.AddComponent<Recorder>(j, "deep");
  auto& second = c2.AddComponent<Recorder>(j, "second");
  // Depth first: deep, two levels down under c1, is found before second, which sits directly under
  // the root in c2.
  EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &deep);
  c1.SetActive(false);
  // Switching off c1 hides c1a below it as well, so the search moves on to c2; passing true below
  // includes inactive nodes again.
  EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &second);
  EXPECT_EQ(root.GetComponentInChildren<Recorder>(true), &deep);
  auto& own = root.AddComponent<Recorder>(j, "own");
  EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &own);
}

TEST_F(Lifecycle, SceneLoadReplacesAllButKeptNodesAtTheNextFrame) {
  Scenes::Register("TestA", [](World& w) { w.CreateNode("fromA"); });
  Scenes::Register("TestB", [](World& w) { w.CreateNode("fromB"); });
  ASSERT_TRUE(world->LoadSceneNow("TestA"));
  Node& kept = world->CreateNode("ForSound");
  // Without this the node would go with TestA, since a scene change removes the nodes not marked
  // as kept.
  world->KeepAcrossScenes(kept);
  Ref<Node> a(world->Find("fromA"));
  Scenes::Load("TestB");
  EXPECT_TRUE(a);  // applied at the start of the next frame
  Frames(1);
  EXPECT_FALSE(a);
  EXPECT_NE(world->Find("fromB"), nullptr);
  EXPECT_NE(world->Find("ForSound"), nullptr);
  EXPECT_EQ(Scenes::Active(), "TestB");

  Scenes::LoadInBackground("TestA");
  // A background load is not applied in the first frame after the request, unlike Scenes::Load
  // above; the second frame makes the switch.
  Frames(1);
  EXPECT_EQ(Scenes::Active(), "TestB");  // at least one more frame
  Frames(1);
  EXPECT_EQ(Scenes::Active(), "TestA");
}

TEST_F(Lifecycle, AComponentDestroyedBeforeItsSceneIsReplacedIsFreedOnce) {
  // Destroyed between frames (a tool, a test, a handler run outside the frame), then the scene
  // change at the start of the next frame frees its node: the destruction still pending must not
  // reach the freed component at the end of that frame.
  Scenes::Register("TestA", [this](World& w) { w.CreateNode("target").AddComponent<Recorder>(j, "target"); });
  Scenes::Register("TestB", [](World& w) { w.CreateNode("fromB"); });
  ASSERT_TRUE(world->LoadSceneNow("TestA"));
  Frames(1);
  Node& doomed = world->CreateNode("doomed");
  doomed.AddComponent<Recorder>(j, "doomed");
  // Two kinds of pending destruction meet the scene change: a single component whose node stays,
  // and a whole node with its component.
  world->Destroy(*world->Find("target")->GetComponent<Recorder>());
  world->Destroy(doomed);
  Scenes::Load("TestB");
  Frames(2);
  EXPECT_NE(world->Find("fromB"), nullptr);
  // Exactly 1 rules out both a skipped hook and a repeated one; the second frame above gives a
  // late repeat the chance to show.
  EXPECT_EQ(std::count(j.begin(), j.end(), "target.OnDestroy"), 1);
  EXPECT_EQ(std::count(j.begin(), j.end(), "doomed.OnDestroy"), 1);
}

// Counts its destructions, to tell a component freed from one left in memory.
class Counted : public Component {
 public:
  explicit Counted(int& freed) : freed_(freed) {}
  ~Counted() override { ++freed_; }

 private:
  int& freed_;
};

TEST_F(Lifecycle, EndingForExitRunsEveryHookOnceAndFreesNothing) {
  Node& parent = world->CreateNode("parent");
  parent.AddComponent<Recorder>(j, "parent");
  Node& child = parent.CreateChild("child");
  child.AddComponent<Recorder>(j, "child");
  child.AddComponent<Recorder>(j, "off").SetEnabled(false);
  Node& asleep = world->CreateNode("asleep");
  asleep.SetActive(false);
  asleep.AddComponent<Recorder>(j, "asleep");  // never awoken: no hooks
  int freed = 0;
  world->CreateNode("counted").AddComponent<Counted>(freed);
  Frames(1);
  j.clear();
  world->EndForExit();
  // Every OnDisable comes before the first OnDestroy, parent ahead of child. The disabled "off"
  // has been awake, so it gets OnDestroy but no further OnDisable; "asleep" never woke and gets
  // neither.
  EXPECT_EQ(j, (std::vector<std::string>{"parent.OnDisable", "child.OnDisable", "parent.OnDestroy", "child.OnDestroy",
                                         "off.OnDestroy"}));
  // No destructor has run, yet the world no longer lists or finds the nodes: they are let go, not
  // deleted.
  EXPECT_EQ(freed, 0);
  EXPECT_TRUE(world->roots().empty());
  EXPECT_EQ(world->Find("parent"), nullptr);
  // The world goes afterwards without a second round of hooks.
  j.clear();
  Frames(1);
  world.reset();
  EXPECT_TRUE(j.empty());
  // Destroying the world does not free them either; their memory stays until the process ends.
  EXPECT_EQ(freed, 0);
}

TEST_F(Lifecycle, UnknownSceneAndTemplateNamesLogAndChangeNothing) {
  Scenes::Register("TestA", [](World& w) { w.CreateNode("fromA"); });
  ASSERT_TRUE(world->LoadSceneNow("TestA"));
  Scenes::Load("NoSuchScene");
  // A scene change is applied in a later frame, so frames must run before an unchanged scene
  // proves that the request was dropped.
  Frames(2);
  EXPECT_EQ(Scenes::Active(), "TestA");
  EXPECT_NE(world->Find("fromA"), nullptr);
  EXPECT_TRUE(Log::Contains("NoSuchScene"));
  Ref<Node> made = Instantiate("NoSuchTemplate", glm::vec3(1, 2, 3));
  EXPECT_FALSE(made);
  EXPECT_TRUE(Log::Contains("NoSuchTemplate"));
}

TEST_F(Lifecycle, TemplatesBuildAtThePlacementGiven) {
  Templates::Register("TestBlast", [&](Node& root) {
    root.SetTag("CITY");
    root.CreateChild("debris").AddComponent<Recorder>(j, "d");
  });
  Ref<Node> made = Instantiate("TestBlast", glm::vec3(1, 2, 3), EulerToQuat({0, 90, 0}));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name(), "TestBlast");
  EXPECT_EQ(made->tag(), "CITY");
  // debris has no offset of its own, so it sits at the root's position, whose y is 2.
  EXPECT_NEAR(made->Child("debris")->position().y, 2.0f, 1e-5f);
  EXPECT_NEAR(made->EulerAngles().y, 90.0f, 1e-3f);
  // The hooks have run by the time Instantiate returns; Start is absent because no frame has
  // passed.
  EXPECT_EQ(j, (std::vector<std::string>{"d.Awake", "d.OnEnable"}));
}

}  // namespace
}  // namespace flycar
