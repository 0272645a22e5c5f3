#pragma once

#include <vector>

namespace dragonBones {

class WorldClock;

// Anything a clock advances.
class IAnimatable {
public:
    virtual ~IAnimatable() = default;
    virtual void advanceTime(float passedTime) = 0;
    virtual void render() = 0;
    virtual WorldClock *getClock() const = 0;
    virtual void setClock(WorldClock *value) = 0;
};

// Moves self, whose clock field is `current`, to the clock `value` (or none), keeping both
// clocks' member lists in step; the setClock of every animatable.
void moveToClock(IAnimatable &self, WorldClock *&current, WorldClock *value);

// Advances its members by the passed time × timeScale. Members removed during an advance are
// skipped from then on; members added during it start at the next one.
class WorldClock : public IAnimatable {
public:
    static WorldClock clock;

    explicit WorldClock(float timeValue = 0.0F) : time(timeValue) {}
    ~WorldClock() override;
    WorldClock(const WorldClock &) = delete;
    WorldClock &operator=(const WorldClock &) = delete;

    float time;
    float timeScale{1.0F};

    // A negative or NaN passed time counts as 0.
    void advanceTime(float passedTime) override;
    void render() override;
    bool contains(const IAnimatable *value) const;
    void add(IAnimatable *value);
    void remove(IAnimatable *value);
    // Detaches every member; nothing is disposed.
    void clear();
    WorldClock *getClock() const override { return _clock; }
    void setClock(WorldClock *value) override;

private:
    void compact();
    std::vector<IAnimatable *> _animatebles;
    WorldClock *_clock{nullptr};
    int _advancing{0};
};

} // namespace dragonBones
