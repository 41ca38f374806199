# The player breaks up and holds firm until he resigns himself.
> hello
  fires greeting:p-greeted
> we need to talk
>
> i need some time apart
  within 3: state player-dumps got-dumped
  within 4: fires start-panic:begin
>
> it's not you, it's me
silent 2
> no
silent 2
> it's over
silent 2
> i'm sure
silent 2
> my mind is made up
silent 2
> it's over
silent 2
> i'm breaking up with you
silent 2
> yes
silent 2
> i'm sure
silent 2
> it's over
  within 12: outcome success
