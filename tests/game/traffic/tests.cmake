# Traffic cars, their zones and the explosion objects.
flycar_test(test_traffic game/traffic)
