#pragma once

namespace trellant {

// Rows a writer holds back to send several in one statement. The
// connection writes them before each of its commits, so that every commit
// holds every row written before it, and drops them with a rollback.
class PendingRows {
public:
    virtual void writePending() = 0;
    virtual void dropPending() = 0;

protected:
    ~PendingRows() = default;
};

} // namespace trellant
