#!/usr/bin/env python3
"""An independent model of the car-following rules: a leader brakes from 60 km/h to a stop on a
straight lane, a follower comes up behind it. Writes the time series the driver test compares with.

Usage: following_model.py [OUT.inc]   (default: FollowingModelTable.inc beside this script)
"""
import math
import os
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class F:
    """A single-precision number: the model keeps the driver's own precision, so the chaotic stop-and-go
    near standstill does not drift apart from rounding alone."""

    def __init__(self, x):
        self.v = f32(float(x.v if isinstance(x, F) else x))

    def _o(self, x):
        return x.v if isinstance(x, F) else f32(x)

    def __add__(self, x): return F(self.v + self._o(x))
    def __radd__(self, x): return F(self._o(x) + self.v)
    def __sub__(self, x): return F(self.v - self._o(x))
    def __rsub__(self, x): return F(self._o(x) - self.v)
    def __mul__(self, x): return F(self.v * self._o(x))
    def __rmul__(self, x): return F(self._o(x) * self.v)
    def __truediv__(self, x): return F(self.v / self._o(x))
    def __rtruediv__(self, x): return F(self._o(x) / self.v)
    def __neg__(self): return F(-self.v)
    def __abs__(self): return F(abs(self.v))
    def __lt__(self, x): return self.v < self._o(x)
    def __le__(self, x): return self.v <= self._o(x)
    def __gt__(self, x): return self.v > self._o(x)
    def __ge__(self, x): return self.v >= self._o(x)
    def __float__(self): return self.v


def fmin(a, b):
    return a if float(a) <= float(b) else b


def fmax(a, b):
    return a if float(a) >= float(b) else b

STEP_MS = 50.0
SECONDS = 30.0
FRONT, REAR = 2.0, 2.5          # extents of both cars' model
LEADER_START, FOLLOWER_START = 60.0, 20.0   # front positions on the lane, m
START_KMH = 60
LOOK_AHEAD = 200.0


class Car:
    def __init__(self, pos):
        self.pos = F(pos)
        self.speed = F(START_KMH / 3.6)
        self.target = self.speed
        self.accel = F(0)
        self.timer = 0.0


def gap_time(car, use_accel, gap):
    if gap <= 0:
        return F(0)
    if car.speed < 0.01 and (car.accel < 0.01 or not use_accel):
        return F(1000)
    if abs(car.accel) < 0.01 or not use_accel:
        return gap / car.speed
    c = car.speed * car.speed + 2 * gap * car.accel
    return (F(math.sqrt(c.v)) - car.speed) / car.accel if c >= 0 else gap / car.speed


def fuzzy(car, use_accel, delta_speed, gap):
    t = gap_time(car, use_accel, gap)
    mtc = tc = jr = F(0)
    if gap <= 1 or t <= 1:
        mtc = F(1)
    elif t <= 1.5:
        mtc, tc = (1.5 - t) * 2, (t - 1) * 2
    elif t <= 2:
        tc, jr = (2 - t) * 2, (t - 1.5) * 2
    elif t <= 4:
        jr = (4 - t) / 2
    same = faster = F(0)
    if delta_speed <= -3:
        pass
    elif delta_speed <= 0:
        same = (delta_speed + 3) / 3
    elif delta_speed <= 2:
        same, faster = (2 - delta_speed) / 2, delta_speed / 2
    else:
        faster = F(1)
    brake = hard = reduce = F(0)
    if jr > 0:
        brake, reduce = fmin(faster, jr), fmin(same, jr)
    if tc > 0:
        reduce = reduce + tc
        brake = brake + fmin(same, tc)
        hard = fmin(faster, tc)
    if mtc > 0:
        reduce, hard = F(1), fmax(mtc, hard)
    braking = -5 * brake - 20 * hard
    if braking < -0.001 and braking < car.accel:
        car.accel = car.accel * (1 - reduce) + braking if car.accel > 0 else braking
    elif reduce > 0.001 and car.accel > 0:
        car.accel = car.accel * (1 - reduce)


def speed_check(car, ahead):
    if car.speed < car.target:
        car.accel = fmin(fmax(car.target - car.speed, F(0.5)), F(10))
    elif car.speed > car.target:
        car.accel = fmin(car.accel, fmin(fmax((car.target - car.speed) / 2, F(-20)), F(-0.2)))
    if ahead is not None:
        distance = ahead.pos - car.pos
        if distance < LOOK_AHEAD:
            fuzzy(car, False, car.speed - ahead.speed, distance - REAR - FRONT)


def move(car, ahead):
    car.timer -= STEP_MS
    if car.timer <= 0:
        speed_check(car, ahead)
        car.timer = 200.0
    dt = F(STEP_MS / 1000)
    car.speed = fmax(F(0), car.speed + car.accel * dt)
    car.pos = car.pos + car.speed * dt


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "FollowingModelTable.inc")
    leader, follower = Car(LEADER_START), Car(FOLLOWER_START)
    leader.target = F(0)
    rows = []
    steps = int(SECONDS * 1000 / STEP_MS)
    for i in range(1, steps + 1):
        move(leader, None)
        move(follower, leader)
        if i % 10 == 0:
            gap = leader.pos - follower.pos - REAR - FRONT
            rows.append((i * STEP_MS / 1000, float(leader.speed), float(follower.speed), float(follower.accel),
                         float(gap)))
    with open(out, "w") as f:
        f.write("// Written by following_model.py: time s, leader speed, follower speed (m/s), "
                "follower acceleration (m/s^2), gap (m).\n")
        for r in rows:
            f.write("{%.2f, %.6f, %.6f, %.6f, %.6f},\n" % r)


if __name__ == "__main__":
    main()
