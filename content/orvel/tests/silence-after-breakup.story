# Told it's over, then silence: he asks about it.
> hello
> i'm breaking up with you
  within 3: state player-dumps got-dumped
silent 12
  not outcome success
