# Kind words while breaking up: he hears the love, and still the break-up.
> hi honey
  fires greeting:p-greeted
> i love you but we need to talk
  within 3: fires thought-you-loved-me:got-confess-care
silent 2
> i'm sorry, i really am
silent 2
> i want to break up
  within 3: not state player-dumps begin
silent 2
