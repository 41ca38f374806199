  fires greeting:p-greeted
> hello
