// The fast pass's turn of the banks alone, for partials that are silent over
// a call (PartialKernels::Options::silentFrom): included after the pass's body
// into each build's namespace, so it turns with the very steps and arithmetic
// the pass turns with.

/** One past the last partial the fast pass's groups cover for a padded count (its loop over the groups). */
inline int fastPassGroupsEnd (int count) noexcept
{
    constexpr int groupWidth = (int) (sizeof (F) / sizeof (float));
    constexpr int halfWidth = (int) (sizeof (Half) / sizeof (float));
    int g = ! halfGroups || count > halfWidth ? groupWidth : 0;
    while (g < count)
        g += halfGroups && count - g <= halfWidth ? halfWidth : groupWidth;
    return g;
}

/**
    Whole groups of the build's own width, a pass may stop after (see
    PartialKernels::soundingCount): such a group takes the same form in a
    pass that stops after it as in one that goes on, where every group is
    that wide. Not where a narrower last group takes what a whole one would
    reach past (AVX-512): there whole groups of the widest build.
*/
constexpr int soundingStep = halfGroups ? PartialKernels::widestGroup : (int) (sizeof (F) / sizeof (float));

/**
    The banks of partials from `first` (a multiple of the pass's groups) up to
    the end of the groups a fast pass over `count` partials covers, turned on
    over samples [from, to) as that pass turns them after its groups (the
    chorus bank with `chorus`): a fast pass over the first `first` partials
    and this leave every oscillator where the whole pass leaves it.
*/
void turnSilentPartials (const PartialKernels::Bank& bank, const PartialKernels::Partials& in, bool chorus,
                         int first, int count, int from, int to) noexcept
{
    const int length = to - from;
    const int end = fastPassGroupsEnd (count);
    const bool renormalise = bank.renormalise;
    const auto turnBank = [&] (double* sine, double* cosine, const double* wholeSine, const double* wholeCosine,
                               const double* stepSine, const double* stepCosine)
    {
        if (length == PartialKernels::maxSamples && wholeSine != nullptr)
            for (int p = first; p < end; p += lanes)
                turnBankBy (sine + p, cosine + p, loadD (wholeSine + p), loadD (wholeCosine + p), stepSine + p,
                            renormalise);
        else
            for (int p = first; p < end; p += lanes)
                advanceBank (sine + p, cosine + p, stepSine + p, stepCosine + p, length, renormalise);
    };
    turnBank (bank.sine, bank.cosine, in.wholeStepSine, in.wholeStepCosine, in.stepSine, in.stepCosine);
    if (chorus)
        turnBank (bank.chorusSine, bank.chorusCosine, in.chorusWholeStepSine, in.chorusWholeStepCosine,
                  in.chorusStepSine, in.chorusStepCosine);
}
