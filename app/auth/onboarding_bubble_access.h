#pragma once
// What a screen reader meets in the onboarding's bubble cloud: the cloud is
// a list whose items are its bubbles, each a check box named after its
// artist or genre, checked while chosen, focused while it is the cloud's
// current bubble, with a toggle action. The bubbles are painted, so these
// items stand for them.
class OnboardingBubbleCloud;

// Makes the toolkit build the cloud's reader interface (once per program).
void installBubbleCloudAccessibility();
// Tells a reader that bubble `index` took the cloud's focus.
void tellReaderBubbleFocused(OnboardingBubbleCloud* cloud, int index);
// Tells a reader that bubble `index` was chosen or let go.
void tellReaderBubbleChecked(OnboardingBubbleCloud* cloud, int index);
