"""The clock's count texts, computed here from the calendar alone, apart from the C++ code,
so that the program's titles and labels can be checked against a second opinion."""

from __future__ import annotations

import datetime as dt
import re

TARGET = dt.datetime(2000, 1, 1)
COUNTDOWN_HEADING = "Time left till Year 2000:"
ELAPSED_HEADING = "Time Since Year 2000 Passed:"


def _fields(when: dt.datetime):
    d = (TARGET.date() - when.date()).days
    h, m, s = when.hour, when.minute, when.second
    if when.year < 2000:
        return d - 1, 23 - h, 59 - m, 60 - s, d - 1
    return abs(d), h, m, s, d


def compact_title(when: dt.datetime) -> str:
    _, h, m, s, title_days = _fields(when)
    return f"D:{title_days}  H:{h}  M:{m}  S:{s}"


def count_line(when: dt.datetime) -> str:
    days, h, m, s, _ = _fields(when)
    return f"Days: {days}   Hours: {h}   Minutes: {m}   Seconds: {s}"


def heading(when: dt.datetime) -> str:
    return COUNTDOWN_HEADING if when.year < 2000 else ELAPSED_HEADING


_TITLE = re.compile(r"D:(-?\d+)  H:(\d+)  M:(\d+)  S:(\d+)")


def readings_of_title(title: str) -> list[dt.datetime]:
    """Every local time whose compact title is exactly `title` (at most two: the last day
    of 1999 and the first of 2000 can share a title); empty when it is no compact title."""
    m = _TITLE.fullmatch(title)
    if not m:
        return []
    d, h, mi, s = (int(g) for g in m.groups())
    candidates = []
    # Counting down: the fields add up to the seconds left.
    if d >= 0:
        try:
            candidates.append(TARGET - dt.timedelta(days=d, hours=h, minutes=mi, seconds=s))
        except OverflowError:
            pass
    # Counting up: the title carries minus the days since.
    if d <= 0:
        try:
            candidates.append(TARGET + dt.timedelta(days=-d, hours=h, minutes=mi, seconds=s))
        except OverflowError:
            pass
    # Only a reading that gives back the very same title counts: this rejects fields out
    # of range, leading zeros, the wrong mode for the year, "-0" and the like.
    return [c for c in candidates if compact_title(c) == title]


def reading_within(title: str, earliest: dt.datetime, latest: dt.datetime,
                   previous: dt.datetime | None = None):
    """The reading behind `title` between `earliest` and `latest`, or None. When two fit
    (late on 31 December 1999 and early on 1 January 2000), the one that follows on from
    `previous` soonest, else the later one."""
    fits = [r for r in readings_of_title(title) if earliest <= r <= latest]
    if previous is not None and any(r >= previous for r in fits):
        return min(r for r in fits if r >= previous)
    return max(fits, default=None)
