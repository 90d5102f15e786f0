"""What CI's scripts read from GoogleTest's XML reports."""
import os


def program_of(path):
    """The test program a report belongs to: PROGRAM.xml, or PROGRAM@N.xml
    where a program's tests ran one at a time."""
    return os.path.splitext(os.path.basename(path))[0].split("@")[0]


def skipped(case):
    """Whether a test case was skipped (GTEST_SKIP, or not run)."""
    return case.get("result") == "skipped" or case.get("status") == "notrun" or \
        case.find("skipped") is not None
