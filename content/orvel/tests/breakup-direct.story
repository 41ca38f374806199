# The first thing the player says is that it is over.
> i'm breaking up with you
  within 3: state player-dumps got-dumped
silent 3
> it's over
silent 3
