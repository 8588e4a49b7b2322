#ifndef REMOVABLEENTRIES_H
#define REMOVABLEENTRIES_H

// A list widget whose entries the user removes with Delete or Backspace while
// it has the keyboard. The Edit menu's Delete, given while the list is what the
// user is at, removes what those keys remove.
class RemovableEntries
{
public:
    virtual ~RemovableEntries() = default;

    // Removes the entries that Delete and Backspace remove; nothing when there
    // are none.
    virtual void removeChosenEntries() = 0;
};

#endif // REMOVABLEENTRIES_H
