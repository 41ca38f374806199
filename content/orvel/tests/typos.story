# Lines with typos and off-topic talk: nothing breaks.
> helo
> i wnat to brek up
silent 2
> the weather is nice
silent 2
  not outcome failure
