/*
 * Checks coroutine routines and delayed calls on components, driven through simulated frames of a
 * test world. Host routines append entries to a journal, and each test compares that journal, or a
 * counter of its own, after advancing time. The waits tested are game-time seconds, next frame, a
 * polled condition and another routine. Most advances overshoot or stop short of a due time by a
 * small margin, so results don't hang on the exact frame a wait ends.
 */
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace flycar {
namespace {

// A component whose routines write into a journal.
class Host : public Component {
 public:
  std::vector<std::string> journal;

  // The id is taken by value so that it lives in the coroutine frame; a reference to the caller's
  // temporary string would dangle after the first wait. With a wait of 1, the entries come at 0, 1
  // and 2 seconds.
  Routine Steps(std::string id, double wait) {
    journal.push_back(id + ".0");
    co_await Seconds(wait);
    journal.push_back(id + ".1");
    co_await Seconds(wait);
    journal.push_back(id + ".2");
  }
  Routine Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Appended rather than "f" + std::to_string(i): GCC 12 at -O3 warns falsely (-Wrestrict)
      // about the overlapping copy inside operator+(const char*, std::string&&).
      std::string entry = "f";
      entry += std::to_string(i);
      journal.push_back(std::move(entry));
      co_await NextFrame();
    }
  }
  Routine Child() {
    journal.push_back("child.0");
    co_await Seconds(1);
    journal.push_back("child.1");
  }
  Routine Parent() {
    journal.push_back("parent.0");
    co_await Child();
    journal.push_back("parent.1");
  }
};

using Routines = test::WorldTest;

TEST_F(Routines, FirstStepRunsAtOnceThenWaitsInGameTime) {
  auto& h = world->CreateNode("n").AddComponent<Host>();
  h.StartRoutine("steps", h.Steps("a", 1.0));
  EXPECT_EQ(h.journal, (std::vector<std::string>{"a.0"}));
  Seconds(0.95);
  EXPECT_EQ(h.journal.size(), 1u);
  // 0.95 + 0.1 = 1.05 seconds in total, just past the 1.0 wait.
  Seconds(0.1);
  EXPECT_EQ(h.journal.back(), "a.1");
}

TEST_F(Routines, SecondsStandStillAtTimeScaleZeroButFramesGoOn) {
  auto& h = world->CreateNode("n").AddComponent<Host>();
  h.StartRoutine("steps", h.Steps("a", 0.5));
  h.StartRoutine("frames", h.Frames(3));
  Time::scale = 0.0f;
  test::WorldTest::Frames(600);
  EXPECT_EQ(std::count(h.journal.begin(), h.journal.end(), "a.1"), 0);
  EXPECT_EQ(std::count(h.journal.begin(), h.journal.end(), "f2"), 1);
  Time::scale = 1.0f;
  // The frozen frames must not have counted towards the 0.5 wait, so it still needs its full
  // length here.
  Seconds(0.55);
  EXPECT_EQ(std::count(h.journal.begin(), h.journal.end(), "a.1"), 1);
}

TEST_F(Routines, StopRoutineStopsEveryRoutineOfThatNameOnly) {
  auto& h = world->CreateNode("n").AddComponent<Host>();
  h.StartRoutine("blink", h.Steps("x", 1));
  h.StartRoutine("blink", h.Steps("y", 1));
  h.StartRoutine("other", h.Steps("z", 1));
  h.StopRoutine("blink");
  EXPECT_FALSE(h.IsRoutineRunning("blink"));
  // Long enough for both of z's one-second waits; x and y keep only the entry written at their
  // start.
  Seconds(2.1);
  EXPECT_EQ(h.journal, (std::vector<std::string>{"x.0", "y.0", "z.0", "z.1", "z.2"}));
}

TEST_F(Routines, DeactivationEndsRoutinesButDisablingDoesNot) {
  Node& n = world->CreateNode("n");
  auto& h = n.AddComponent<Host>();
  h.StartRoutine("a", h.Steps("a", 1));
  h.SetEnabled(false);
  Seconds(1.05);
  EXPECT_EQ(h.journal.back(), "a.1");  // a disabled component's routines go on
  // Off and on again with no frame between: the routine must end at the deactivation itself, as
  // the node is active again by the next frame.
  n.SetActive(false);
  n.SetActive(true);
  Seconds(2);
  EXPECT_EQ(h.journal.back(), "a.1");  // ended with the deactivation
  EXPECT_FALSE(h.IsRoutineRunning("a"));
}

TEST_F(Routines, DeactivatingAnAncestorEndsThem) {
  Node& parent = world->CreateNode("parent");
  auto& h = parent.CreateChild("child").AddComponent<Host>();
  h.StartRoutine("a", h.Steps("a", 1));
  parent.SetActive(false);
  parent.SetActive(true);
  Seconds(3);
  EXPECT_EQ(h.journal, (std::vector<std::string>{"a.0"}));
}

TEST_F(Routines, DestroyedComponentsRoutineIsNeverResumed) {
  Node& n = world->CreateNode("n");
  auto& h = n.AddComponent<Host>();
  std::vector<std::string>* journal = &h.journal;
  // Kept outside the component so that it can still be read after the node is destroyed.
  int resumed = 0;
  struct Probe : Component {
    int* resumed;
    explicit Probe(int* r) : resumed(r) {}
    Routine Run() {
      // Qualified because plain Seconds would find the fixture's member, which advances the world,
      // before the awaitable.
      co_await flycar::Seconds(0.5);
      ++*resumed;
    }
  };
  auto& p = n.AddComponent<Probe>(&resumed);
  p.StartRoutine("run", p.Run());
  world->Destroy(n);
  (void)journal;
  Seconds(2);
  EXPECT_EQ(resumed, 0);
}

TEST_F(Routines, StartingOnAnInactiveNodeIsRefusedWithAWarning) {
  Node& n = world->CreateNode("n");
  auto& h = n.AddComponent<Host>();
  n.SetActive(false);
  // Steps is called before StartRoutine can refuse, so the empty journal also shows that calling a
  // routine runs none of its body.
  h.StartRoutine("a", h.Steps("a", 1));
  EXPECT_TRUE(h.journal.empty());
  EXPECT_TRUE(Log::Contains("not started"));
}

TEST_F(Routines, AwaitingARoutineRunsItAndWaitsForItsEnd) {
  auto& h = world->CreateNode("n").AddComponent<Host>();
  h.StartRoutine("p", h.Parent());
  // The child's first step runs within the same StartRoutine call, with no frame between.
  EXPECT_EQ(h.journal, (std::vector<std::string>{"parent.0", "child.0"}));
  Seconds(1.05);
  EXPECT_EQ(h.journal, (std::vector<std::string>{"parent.0", "child.0", "child.1", "parent.1"}));
}

TEST_F(Routines, UntilIsTestedOncePerFrame) {
  auto& h = world->CreateNode("n").AddComponent<Host>();
  int tests = 0;
  bool flag = false;
  struct Waiter : Component {
    Routine Run(int* tests, bool* flag, bool* done) {
      // The capture copies the pointers, so each test reads the flag's current value and counts in
      // the test's own variable.
      co_await Until([=] {
        ++*tests;
        return *flag;
      });
      *done = true;
    }
  };
  bool done = false;
  auto& w = h.node().AddComponent<Waiter>();
  w.StartRoutine("w", w.Run(&tests, &flag, &done));
  test::WorldTest::Frames(5);
  EXPECT_EQ(tests, 5);
  flag = true;
  test::WorldTest::Frames(1);
  EXPECT_TRUE(done);
}

TEST_F(Routines, AnErrorInsideARoutineEndsItWithALogLine) {
  struct Thrower : Component {
    Routine Run() {
      co_await NextFrame();
      throw std::runtime_error("boom");
    }
  };
  auto& t = world->CreateNode("n").AddComponent<Thrower>();
  t.StartRoutine("t", t.Run());
  // The start only reaches NextFrame; the throw comes when a later frame resumes the routine.
  test::WorldTest::Frames(2);
  EXPECT_TRUE(Log::Contains("boom"));
  EXPECT_FALSE(t.IsRoutineRunning("t"));
}

using DelayedCalls = test::WorldTest;

TEST_F(DelayedCalls, RunInGameTimeAndSurviveDeactivationAndDisabling) {
  Node& n = world->CreateNode("n");
  auto& h = n.AddComponent<Host>();
  int calls = 0;
  h.Schedule("Crashed", 2.0, [&] { ++calls; });
  n.SetActive(false);
  h.SetEnabled(false);
  Seconds(1.9);
  EXPECT_EQ(calls, 0);
  Time::scale = 0.0f;
  Frames(300);
  EXPECT_EQ(calls, 0);
  Time::scale = 1.0f;
  // 1.9 + 0.15 = 2.05 seconds of game time; the 300 frames at scale zero add nothing.
  Seconds(0.15);
  EXPECT_EQ(calls, 1);
  Seconds(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(DelayedCalls, EndWithTheComponentAndCanBeCancelledByName) {
  Node& n = world->CreateNode("n");
  auto& h = n.AddComponent<Host>();
  int a = 0, b = 0;
  h.Schedule("a", 1.0, [&] { ++a; });
  h.Schedule("b", 1.0, [&] { ++b; });
  h.CancelScheduled("a");
  EXPECT_FALSE(h.IsScheduled("a"));
  EXPECT_TRUE(h.IsScheduled("b"));
  Node& m = world->CreateNode("m");
  auto& g = m.AddComponent<Host>();
  int c = 0;
  g.Schedule("c", 1.0, [&] { ++c; });
  world->Destroy(m);
  Seconds(1.1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 0);
}

TEST_F(DelayedCalls, RunByDueTimeThenByScheduleOrder) {
  auto& h = world->CreateNode("n").AddComponent<Host>();
  std::vector<int> order;
  h.Schedule("x", 0.3, [&] { order.push_back(1); });
  h.Schedule("x", 0.1, [&] { order.push_back(2); });
  h.Schedule("x", 0.3, [&] { order.push_back(3); });
  // 1/3 is past 0.3, so the call due at 0.1 runs first and the two due at 0.3 keep their
  // scheduling order. The shared name replaces none of them.
  world->Step(1.0f / 3.0f);  // one long frame: all three fall due together
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

}  // namespace
}  // namespace flycar
