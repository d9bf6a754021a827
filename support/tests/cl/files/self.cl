include self.cl
