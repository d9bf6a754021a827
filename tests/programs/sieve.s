; The sieve of Eratosthenes over the numbers below 65,536: prints how many primes it found and
; ends the simulation. Runs from ROM; the table of flags (one word per number) lies in RAM.
        .equ N, 65536
        .equ flags, 0x80001000

        .org 0x7FFF0000
start:  ajw -8
        ; locals: 0 i, 1 j, 2 count, 3 divisor, 4 print buffer, 5 started
        ldc 0
        stl 0
clear:  ldc 1               ; flags[i] := 1
        ldl 0
        ldc flags
        wsub
        stnl 0
        ldl 0
        adc 1
        stl 0
        ldl 0
        eqc N
        cj clear

        ldc 2
        stl 0
outer:  ldc N               ; while i * i < N
        ldl 0
        ldl 0
        prod
        gt
        cj count
        ldl 0               ; when flags[i]
        ldc flags
        wsub
        ldnl 0
        cj next
        ldl 0               ; j := i * i
        ldl 0
        prod
        stl 1
strike: ldc N               ; while j < N
        ldl 1
        gt
        cj next
        ldc 0               ; flags[j] := 0
        ldl 1
        ldc flags
        wsub
        stnl 0
        ldl 1               ; j := j + i
        ldl 0
        add
        stl 1
        j strike
next:   ldl 0
        adc 1
        stl 0
        j outer

count:  ldc 0
        stl 2
        ldc 2
        stl 0
tally:  ldl 0               ; count := count + flags[i]
        ldc flags
        wsub
        ldnl 0
        ldl 2
        add
        stl 2
        ldl 0
        adc 1
        stl 0
        ldl 0
        eqc N
        cj tally

        ; print the count in decimal, one digit at a time
        ldc 10000
        stl 3
        ldc 0
        stl 5
digit:  ldl 2               ; digit := count / divisor rem 10
        ldl 3
        div
        ldc 10
        rem
        dup
        ldl 5               ; leading zeros are not printed
        or
        cj skip
        ldc 1
        stl 5
        adc 48              ; '0' + digit
        stl 4
        ldc 1
        ldlp 4
        opr 5012            ; PRINT
        j after
skip:   stl 4
after:  ldl 3               ; divisor := divisor / 10
        ldc 10
        div
        dup
        stl 3
        cj done
        j digit
done:   ldc 10              ; newline
        stl 4
        ldc 1
        ldlp 4
        opr 5012            ; PRINT
        opr 5015            ; EXIT_SERVER

        .boot start
