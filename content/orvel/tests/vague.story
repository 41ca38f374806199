# Short and vague lines: no break-up is heard.
> hey
> um
silent 2
> whatever
silent 2
  not state player-dumps got-dumped
