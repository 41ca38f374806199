# Insulted, he takes it as an insult.
> hello
  fires greeting:p-greeted
> you are a jerk
  within 3: fires youre-so-mean:begin
silent 2
> you are so stupid
silent 2
