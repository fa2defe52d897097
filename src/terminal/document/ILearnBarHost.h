// What the session document asks of the main frame while a script is learned: the learn bar, which
// holds the only Stop Learning button, shown for as long as the recording runs.
#pragma once

class ILearnBarHost {
public:
    virtual ~ILearnBarHost() = default;
    virtual void ShowLearnBar() = 0;
    virtual void HideLearnBar() = 0;
};
