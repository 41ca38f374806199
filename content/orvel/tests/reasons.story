# He asks why; the player gives reasons, and he takes them up.
> hi
  fires greeting:p-greeted
> we need to talk
>
> i want to break up
  within 3: state player-dumps got-dumped
silent 2
> you never go out, you are so lazy
  not fires greeting:p-greeted
silent 2
> i just don't love you anymore
silent 2
  not outcome failure
